# framework: the maker's common library (common/ except storage) and the
# serverless client (packages/aws, added by packages/aws/aws.cmake).
file(GLOB _framework_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(framework STATIC ${_framework_sources})
target_include_directories(framework PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(framework PUBLIC engine storage net platform records logging CLI11::CLI11)
if(TARGET sigv4)
  target_link_libraries(framework PUBLIC sigv4)
endif()
