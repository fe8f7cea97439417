// Start-up compile of the global data files: the flowing messages and the
// write-device rows of every screen.
#include "compiler/flowingdata_to_scantable.h"
#include "compiler/scantable_build.h"
#include "compiler/writedevice_to_scantable.h"
#include "store/data_address.h"
#include "store/own_config.h"

STATUS init_file_data() {
    STATUS result = OK;
    if (flow_addr.valid && FlowingdataToScantable(get_flow_data_address(), 1) != 0) result = NG;
    if (is_exist_wrdev_data() && WritedeviceToScantable(get_wrdev_data_address(), -1, 1, 1) != 0) result = NG;
    return result;
}
