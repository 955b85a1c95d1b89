qf_test(test_editordialogs SOURCES fontdialog_test.cpp smalldialogs_test.cpp fontsample_test.cpp
    LIBS qf_dialogs qf_shell qf_editor_support qf_runtime_richtext)
