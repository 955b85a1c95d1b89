# Content and output of the editor: object kinds, the renderer, the content
# layer (adding, rebuilding, saving, drawing).
qf_test(test_editor_content
    SOURCES designrenderer_test.cpp editorcontent_test.cpp productprofile_test.cpp
        methodnames_test.cpp captions_test.cpp damagedtables_test.cpp refusedfolder_test.cpp
        refusedtables_test.cpp productcommands.h
        shippedfolder.h
    LIBS qf_app qf_editor qf_products_prayercards qf_products_yahrzeit qf_products_postcards
        qf_products_regbook qf_products_programs qf_products_calendars qf_products_folders
        qf_products_acknowledgments qf_products_bookmarks qf_products_gravemarkers qf_products_hangers
        qf_prayers qf_data qf_controls qf_dialogs qf_imaging
        qf_runtime_gui qf_runtime_richtext qf_runtime_table qf_shell Qt6::PrintSupport)
add_dependencies(test_editor_content qf_shipped_data)
target_compile_definitions(test_editor_content PRIVATE QF_SHIPPED_DIR="${PROJECT_BINARY_DIR}/share"
    QF_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
