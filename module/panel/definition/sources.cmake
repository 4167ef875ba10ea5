set(ZOR_PANEL_DEFINITION_SOURCES
    panel/definition/field_table.cpp
    panel/definition/keyword_list.cpp
    panel/definition/lookup.cpp
    panel/definition/check_digit.cpp
    panel/definition/field_definition.cpp
    panel/definition/field_dump.cpp)
