# The product hooks of the shared editor, through a test product.
qf_test(test_editor_hooks
    SOURCES hooks_test.cpp editorshell.h shippedfolder.h
    LIBS qf_products_prayercards qf_editor qf_data qf_common qf_controls qf_dialogs qf_runtime_gui
        qf_runtime_table qf_shell Qt6::PrintSupport)
add_dependencies(test_editor_hooks qf_shipped_data)
target_compile_definitions(test_editor_hooks PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
