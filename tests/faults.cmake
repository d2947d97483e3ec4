# The fault and determinism tests run the built programs and the capture tool.
add_dependencies(faults_test korvan5 korvan4 korvan-record)
add_dependencies(determinism_test korvan5 korvan4 korvan-record)
