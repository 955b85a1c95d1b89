qf_test(test_printing SOURCES printing_test.cpp pdfsheet.cpp pdfsheet.h
    LIBS qf_editor qf_data Qt6::PrintSupport)
add_dependencies(test_printing qf_shipped_data)
target_compile_definitions(test_printing PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
# Through a CUPS scheduler of the test's own, with a PDF queue.
qf_test(test_cupsprint SOURCES cupsprint_test.cpp pdfsheet.cpp pdfsheet.h
    LIBS qf_editor qf_data Qt6::PrintSupport)
add_dependencies(test_cupsprint qf_shipped_data)
target_compile_definitions(test_cupsprint PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
