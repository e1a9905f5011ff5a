# The AI HDR recovery model wrapper runs the network through the outside model runner
# libQuorvelZuveraVoz (here its double, doubles/model), linked as on the phone: only the runner's
# constructor is imported by name.
target_link_libraries(hdr_deps INTERFACE QuorvelZuveraVoz)
