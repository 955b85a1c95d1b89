qf_test(test_selectins SOURCES selectins_test.cpp LIBS qf_addresses)
