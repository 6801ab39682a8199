/* Toggle_fmi2: the exported FMI 2.0 Model Exchange entry points of the Toggle test
 * unit, forwarded one to one to the model-independent FMI layer. */
// [guide:exports]
#include "fmi2_me_exports.inc"
// [guide:exports]
