# The block-core benchmark registers its block on the BouncingBall test model's
# runtime instance.
target_link_libraries(zun_block_bench PRIVATE bouncing_ball_model)
