// Records what the opcode families ask of the context manager's services
// and the display driver's key tones while it lives (the other entries
// keep their forms).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"

namespace looktest {

class ServiceRecorder {
 public:
  ServiceRecorder() : saved_(gs_lk_Services), saved_context_(gs_lk_ContextServices), saved_driver_(gs_lk_DriverServices) {
    Log().clear();
    gs_lk_ContextServices.lk6_0StoreContext = [](uint8_t selector, uint8_t flag) {
      Log().push_back("store " + std::to_string(selector) + "," + std::to_string(flag));
    };
    gs_lk_ContextServices.lk6_ClearOneContext = [](uint8_t selector, uint8_t) {
      Log().push_back("clear " + std::to_string(selector));
    };
    gs_lk_ContextServices.lk6_2ClearContext = [](uint8_t selector) {
      Log().push_back("clear stack " + std::to_string(selector));
    };
    gs_lk_DriverServices.generate_key_tone = [](uint8_t tone) { Log().push_back("tone " + std::to_string(tone)); };
  }
  ~ServiceRecorder() {
    gs_lk_Services = saved_;
    gs_lk_ContextServices = saved_context_;
    gs_lk_DriverServices = saved_driver_;
  }
  ServiceRecorder(const ServiceRecorder&) = delete;
  ServiceRecorder& operator=(const ServiceRecorder&) = delete;

  // What was asked since the last call, in order.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(Log());
    return out;
  }

 private:
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  LkLookServices saved_;
  LkContextServices saved_context_;
  LkDriverServices saved_driver_;
};

}  // namespace looktest
