# The Model Exchange benchmark drives the runtime directly on the BouncingBall
# test model.
target_link_libraries(zun_me_bench PRIVATE bouncing_ball_model)
