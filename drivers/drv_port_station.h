// The request-builder slots of the plug-ins for the QV310/QV320 table
// layout whose plain builders take the station from the port settings and
// whose V1_2 builders take it from the record's station (MC protocol, Host
// Link): their declarations, and their definitions over the plug-in's own
// builders.
#pragma once

#include "drivers/drv_common.h"

extern "C" {
int make_read_denbun(DEVICE_TABLE_OLD* rd_dev, uint8_t* denbun);
int make_write_denbun(WRITE_DEVICE_OLD* wr_dev, uint8_t* denbun);
int make_read_denbun_v1_2(DEVICE_TABLE_OLD_V1_2* rd_dev, uint8_t* denbun);
int make_write_denbun_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* denbun);

// data characters of a write, then a NUL; their number
int make_valuestring(WRITE_DEVICE_OLD* wr_dev, uint8_t* buff);
int make_valuestring_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* buff);
}

// The slots over the plug-in's own builders build_read(range, denbun,
// v1_2, model_index, plc_index, who), build_write(record, denbun, v1_2,
// model_index, plc_index) and valuestring(record, buff), each taking the
// plain and the V1_2 records.
#define PLC_DRV_PORT_STATION_REQUEST_SLOTS(build_read, build_write, valuestring)                                  \
    extern "C" int make_read_denbun(DEVICE_TABLE_OLD* rd_dev, uint8_t* denbun) {                               \
        return build_read(rd_dev, denbun, false, 0, 0, "make_read_denbun()");                                  \
    }                                                                                                          \
    extern "C" int make_read_denbun_v1_2(DEVICE_TABLE_OLD_V1_2* rd_dev, uint8_t* denbun) {                     \
        return build_read(rd_dev, denbun, true, rd_dev->model_index, rd_dev->plc_index,                        \
                          "make_read_denbun_v1_2()");                                                          \
    }                                                                                                          \
    extern "C" int make_write_denbun(WRITE_DEVICE_OLD* wr_dev, uint8_t* denbun) {                              \
        return build_write(wr_dev, denbun, false, 0, 0);                                                       \
    }                                                                                                          \
    extern "C" int make_write_denbun_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* denbun) {                    \
        return build_write(wr_dev, denbun, true, wr_dev->dev.model_index, wr_dev->dev.plc_index);              \
    }                                                                                                          \
    extern "C" int make_valuestring(WRITE_DEVICE_OLD* wr_dev, uint8_t* buff) { return valuestring(wr_dev, buff); } \
    extern "C" int make_valuestring_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* buff) {                       \
        return valuestring(wr_dev, buff);                                                                      \
    }
