/* DistrictHeating_fmi2: the exported FMI 2.0 Model Exchange entry points of the
 * DistrictHeating test units, forwarded one to one to the model-independent FMI layer. */
#include "fmi2_me_exports.inc"
