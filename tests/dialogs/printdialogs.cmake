# The print-dialog family, adjustments, progress window and preferences.
qf_test(test_printdialogs
    SOURCES printdialogs_test.cpp ../data/dbfreadtool.cpp ../data/dbfreadtool.h
    LIBS qf_dialogs qf_products_prayercards qf_shell qf_data Qt6::PrintSupport qf_common
        qf_runtime_gui)
add_dependencies(test_printdialogs qf_shipped_data)
target_compile_definitions(test_printdialogs PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share"
    QF_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
