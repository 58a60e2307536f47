# What `cmake --graphviz=build/layers.dot build` draws: the libraries and which links
# which (the engine's layers among them), without the programs and tests above them.
set(GRAPHVIZ_GRAPH_NAME "QuorvUpdater libraries")
set(GRAPHVIZ_EXECUTABLES FALSE)
set(GRAPHVIZ_MODULE_LIBS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS quorv_test_support quorv_test_servers)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
