# The serverless client and the event sender: part of the framework target.
file(GLOB _aws_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
if(TARGET framework)
  target_sources(framework PRIVATE ${_aws_sources})
  target_link_libraries(framework PUBLIC sigv4)
endif()
