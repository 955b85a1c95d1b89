# Every dialog checked for texts its widgets cut off.
qf_test(test_cliptext
    SOURCES cliptext_test.cpp
    LIBS qf_addresses qf_products_prayercards qf_products_folders qf_products_acknowledgments
        qf_products_programs qf_products_regbook qf_products_bookmarks qf_products_calendars
        qf_products_gravemarkers qf_products_postcards qf_products_hangers qf_products_yahrzeit
        qf_editor qf_data
        qf_dialogs qf_shell qf_imaging qf_prayers qf_controls qf_data qf_runtime_scanner
        qf_runtime_gui qf_runtime_table Qt6::PrintSupport)
add_dependencies(test_cliptext qf_shipped_data)
target_compile_definitions(test_cliptext PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
target_include_directories(test_cliptext PRIVATE ${PROJECT_SOURCE_DIR}/tests)
