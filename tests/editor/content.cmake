# Content and output of the editor: object kinds, the renderer, the product
# profile, the content layer (adding, saving, rebuilding).
qf_test(test_editor_content
    SOURCES designrenderer_test.cpp
    LIBS qf_editor qf_products_prayercards qf_data)
