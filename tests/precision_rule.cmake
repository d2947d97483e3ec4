# The precision rule held by the types: the correct forms of precision_rule/forms.cpp
# compile, and each mistaken form, compiled with its name defined, fails in its own
# function.
set(precision_rule_forms ${CMAKE_CURRENT_LIST_DIR}/precision_rule/forms.cpp)
set(precision_rule_command ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -I${CMAKE_SOURCE_DIR})
if(KORVAN_SOFT_WORKING)
  list(APPEND precision_rule_command -DKORVAN_SOFT_WORKING)
endif()
add_test(NAME precision_rule.correct_forms COMMAND ${precision_rule_command} ${precision_rule_forms})
foreach(form single_into_float working_into_double working_into_float single_into_integer
        cast_into_integer library_sine long_double_constant)
  add_test(NAME precision_rule.${form}
    COMMAND ${precision_rule_command} -DFORM_${form} ${precision_rule_forms})
  set_tests_properties(precision_rule.${form} PROPERTIES
    PASS_REGULAR_EXPRESSION "In function [^\n]*${form}[^\n]*\n[^\n]*error:")
endforeach()
