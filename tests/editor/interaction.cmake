qf_test(test_selectionframe SOURCES selectionframe_test.cpp LIBS qf_editor)
qf_test(test_editor_interaction SOURCES interaction_test.cpp interaction_roundtrip_test.cpp
    shippedfolder.h LIBS qf_products_prayercards qf_editor qf_data qf_common qf_controls qf_dialogs qf_runtime_gui qf_runtime_table qf_shell)
add_dependencies(test_editor_interaction qf_shipped_data)
target_compile_definitions(test_editor_interaction PRIVATE
    QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
