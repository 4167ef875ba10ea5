set(ZOR_PANEL_INPUT_SOURCES panel/input/help_display.cpp panel/input/input_message.cpp
    panel/input/field_editor.cpp)
