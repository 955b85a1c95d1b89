qf_test(test_selectionframe SOURCES selectionframe_test.cpp LIBS qf_editor)
