# The whole-run fuzz targets play a program with the capture presenter: beyond the
# model they need the programs and the capture library.
if(KORVAN_FUZZ)
  foreach(name korvan5_run_fuzz korvan4_run_fuzz)
    if(TARGET ${name})
      target_link_libraries(${name} PRIVATE korvan5_program korvan4_program capture platform)
    endif()
  endforeach()
endif()
