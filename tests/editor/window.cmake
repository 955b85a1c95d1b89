# The editor window, its model (format array, object slots), the loader and
# launching from the shell.
qf_test(test_editor_window
    SOURCES formatarray_test.cpp objectslots_test.cpp window_test.cpp shippedfolder.h
    LIBS qf_editor qf_products_prayercards qf_prayers qf_data qf_dialogs qf_runtime_gui qf_runtime_table qf_shell)
add_dependencies(test_editor_window qf_shipped_data)
target_compile_definitions(test_editor_window PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
