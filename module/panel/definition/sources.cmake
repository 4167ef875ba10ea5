set(ZOR_PANEL_DEFINITION_SOURCES panel/definition/field_table.cpp)
