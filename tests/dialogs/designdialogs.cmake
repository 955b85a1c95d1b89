# The design chooser, rename and save dialogs.
qf_test(test_designdialogs
    SOURCES designdialogs_test.cpp
    LIBS qf_dialogs qf_data qf_editor qf_runtime_gui qf_runtime_table)
add_dependencies(test_designdialogs qf_shipped_data)
target_compile_definitions(test_designdialogs PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
