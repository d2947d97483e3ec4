# The web build's GIF encoder, built natively so that giflib can read what it writes.
target_sources(gif_encoder_test PRIVATE ${CMAKE_SOURCE_DIR}/web/gif_encoder.cpp)
target_link_libraries(gif_encoder_test PRIVATE GIF::GIF)
