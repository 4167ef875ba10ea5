set(ZOR_FRAME_SOURCES frame/entry.cpp frame/dispatch.cpp frame/reports.cpp frame/popup_box.cpp frame/delay.cpp frame/clock.cpp frame/host_services.cpp frame/request_fields.cpp frame/work_buffer.cpp)
