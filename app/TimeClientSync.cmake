# TIdTime's SyncTime, the time client's fetch-and-set, as a thin call into the one sync road
# (IdTimeSyncTime.cpp). It stands above both the time client and the sync layer, where the
# window that owns IdTime1 stands; it needs no Qt, so it is built whether or not the window
# is (the core's tests, the fuzz targets and a build without Qt call it too).
add_library(time_client_sync STATIC ${CMAKE_CURRENT_LIST_DIR}/IdTimeSyncTime.cpp)
target_include_directories(time_client_sync PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(time_client_sync PUBLIC sync measure rfc868 rtl)
