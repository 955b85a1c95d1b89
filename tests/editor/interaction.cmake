qf_test(test_selectionframe SOURCES selectionframe_test.cpp LIBS qf_editor)
qf_test(test_editor_interaction SOURCES interaction_test.cpp
    LIBS qf_products_prayercards qf_editor qf_data)
