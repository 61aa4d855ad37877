// The modem library's exports as one list, from which the binding, the
// simulated library and their tests make their code: the entry points'
// types, the binding's slots, the simulator's exports and the places where
// it can be told to misbehave.
#pragma once

#include <cstdint>

// Every export the library must have, in the order they are resolved, with
// the parameters Kivmod passes: CALLED(name, parameters) for the seven that
// Kivmod calls, REQUIRED(name, parameters) for the others, which are only
// required to exist, so their parameters are left empty.
// clang-format off
#define MODEM_ENTRY_POINTS_BY_USE(CALLED, REQUIRED)                                            \
  CALLED(QCWWANGetConnectedDeviceID, (uint32_t size, char* deviceId))                          \
  CALLED(QCWWANConnect, (void))                                                                \
  CALLED(QCWWANDisconnect, (void))                                                             \
  REQUIRED(GetServingNetwork, (void))                                                          \
  REQUIRED(GetServingNetworkCapabilities, (void))                                              \
  REQUIRED(GetSignalStrength, (void))                                                          \
  REQUIRED(SetNetworkPreference, (void))                                                       \
  REQUIRED(GetSMSList, (void))                                                                 \
  REQUIRED(GetSMS, (void))                                                                     \
  REQUIRED(DeleteSMS, (void))                                                                  \
  REQUIRED(SendSMS, (void))                                                                    \
  REQUIRED(GetFirmwareIDA, (void))                                                             \
  CALLED(UpgradeFirmwareA, (uint32_t reserved, char* path))                                    \
  CALLED(GetImageInfoA, (char* path, uint32_t* firmwareId, uint32_t* technology,               \
                         uint32_t* carrier, uint32_t* region, uint32_t* gpsCapability))        \
  CALLED(GetFirmwareInfo, (uint32_t* firmwareId, uint32_t* technology, uint32_t* carrier,      \
                           uint32_t* region, uint32_t* gpsCapability))                         \
  CALLED(GetImageStoreA, (uint32_t size, char* path))
// clang-format on

// Every export alike, as X(name, parameters).
#define MODEM_ENTRY_POINTS(X) MODEM_ENTRY_POINTS_BY_USE(X, X)
