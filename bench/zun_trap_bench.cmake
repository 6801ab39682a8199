# The trap benchmark builds its instance with the fake model's symbols.
target_link_libraries(zun_trap_bench PRIVATE zun_fake_model)
