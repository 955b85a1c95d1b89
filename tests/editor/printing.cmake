qf_test(test_printing SOURCES printing_test.cpp pdfsheet.cpp pdfsheet.h
    LIBS qf_editor qf_data Qt6::PrintSupport qf_common qf_controls qf_runtime_image)
add_dependencies(test_printing qf_shipped_data)
target_compile_definitions(test_printing PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
# Through a CUPS scheduler of the test's own, with a PDF queue.
qf_test(test_cupsprint SOURCES cupsprint_test.cpp pdfsheet.cpp pdfsheet.h shippedfolder.h
    LIBS qf_editor qf_products_postcards qf_products_prayercards qf_prayers qf_data
        Qt6::PrintSupport qf_common qf_dialogs qf_shell qf_runtime_gui qf_runtime_image
        qf_runtime_table qf_test_cups)
add_dependencies(test_cupsprint qf_shipped_data)
target_compile_definitions(test_cupsprint PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
# Printing from the layout editor with the prayer-card product.
qf_test(test_layouteditor_print
    SOURCES layouteditor_print_test.cpp pdfsheet.cpp pdfsheet.h shippedfolder.h
        ../data/dbfreadtool.cpp ../data/dbfreadtool.h
    LIBS qf_editor qf_products_prayercards qf_data Qt6::PrintSupport qf_common qf_controls qf_dialogs
        qf_runtime_gui qf_runtime_richtext qf_runtime_table)
add_dependencies(test_layouteditor_print qf_shipped_data)
target_compile_definitions(test_layouteditor_print PRIVATE
    QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share" QF_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
# A product of the tests' own: an object kind, a merge hook and a print plan.
qf_test(test_product_kinds
    SOURCES productkinds_test.cpp testkinds.h pdfsheet.cpp pdfsheet.h shippedfolder.h
    LIBS qf_editor qf_products_prayercards qf_data Qt6::PrintSupport qf_common qf_controls
        qf_dialogs qf_runtime_gui qf_runtime_table qf_shell)
add_dependencies(test_product_kinds qf_shipped_data)
target_compile_definitions(test_product_kinds PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
# Hostile picture files and picture names through opening, printing, the
# picture manager and dropping; its own program, so that its peak memory is
# its own.
qf_test(test_editor_hostile_pictures SOURCES hostilepictures_test.cpp pdfsheet.cpp pdfsheet.h
        shippedfolder.h
    LIBS qf_editor qf_products_prayercards qf_data Qt6::PrintSupport qf_common qf_controls
        qf_imaging qf_dialogs qf_runtime_gui qf_runtime_table qf_shell
    HEAVY "Pictures/LargePicturesTest.*:Formats/OverrunsOfAFormatTest.*:Rooms/PrintShortOfAddressSpaceTest.*:Turns/ControlTurnShortOfMemoryTest.*")
add_dependencies(test_editor_hostile_pictures qf_shipped_data)
target_compile_definitions(test_editor_hostile_pictures PRIVATE
    QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share")
