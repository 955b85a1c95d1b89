# The program's one-line fields: the keys they take, the letters they hold.
qf_test(test_onelinefields
    SOURCES onelinefields_test.cpp
    LIBS qf_dialogs qf_addresses qf_controls qf_data qf_editor qf_products_calendars qf_shell
        qf_runtime_gui qf_runtime_table)
add_dependencies(test_onelinefields qf_shipped_data)
target_compile_definitions(test_onelinefields PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
