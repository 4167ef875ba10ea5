set(ZOR_PANEL_INPUT_SOURCES panel/input/help_display.cpp)
