set(ZOR_PANEL_EXECUTION_SOURCES panel/execution/value_format.cpp panel/execution/validation.cpp
    panel/execution/panel_run.cpp)
