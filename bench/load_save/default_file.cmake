# LOAD and SAVE of the default file through the program's file system. Kept
# apart so that run.sh can build the same driver from an earlier commit.
add_executable(hitvane_default_file_bench ${CMAKE_CURRENT_LIST_DIR}/DefaultFileBench.cpp)
target_include_directories(hitvane_default_file_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(hitvane_default_file_bench PRIVATE hitvane_config)
