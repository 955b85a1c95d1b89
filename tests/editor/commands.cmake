# The editor's text, font and picture commands, each saved and loaded again.
qf_test(test_editor_commands
    SOURCES editorcommands_test.cpp shippedfolder.h
    LIBS qf_editor qf_products_prayercards qf_products_bookmarks qf_prayers qf_data qf_common qf_controls qf_dialogs qf_runtime_gui qf_runtime_richtext qf_runtime_table qf_shell)
add_dependencies(test_editor_commands qf_shipped_data)
target_compile_definitions(test_editor_commands PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
