qf_test(test_editordialogs SOURCES fontdialog_test.cpp smalldialogs_test.cpp fontsample_test.cpp
    LIBS qf_dialogs qf_shell qf_controls qf_common qf_runtime_richtext qf_runtime_gui)
