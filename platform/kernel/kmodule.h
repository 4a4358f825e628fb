// Module entry points and parameters. A module is a shared library
// lib<name>.so; while the loader opens it, the registrars below (static
// objects of the library) hand it the module's init, exit and parameters.
#pragma once

#include <type_traits>

#include "platform/kernel/ktypes.h"

namespace plat::kernel::detail {

struct ModuleInitRegistrar {
  explicit ModuleInitRegistrar(int (*fn)());
};
struct ModuleExitRegistrar {
  explicit ModuleExitRegistrar(void (*fn)());
};

// Parses val into the variable; 0 or -EINVAL.
using ParamSet = int (*)(const char* val, void* var);
struct ModuleParamRegistrar {
  ModuleParamRegistrar(const char* name, void* var, size_t size, ParamSet set);
};

int ParamSetInt(const char* val, void* var);
int ParamSetUint(const char* val, void* var);
int ParamSetLong(const char* val, void* var);
int ParamSetUlong(const char* val, void* var);
int ParamSetShort(const char* val, void* var);
int ParamSetUshort(const char* val, void* var);
int ParamSetBool(const char* val, void* var);     // bool variable
int ParamSetBoolInt(const char* val, void* var);  // int variable
int ParamSetCharp(const char* val, void* var);    // char* variable

struct param_int {};
struct param_uint {};
struct param_long {};
struct param_ulong {};
struct param_short {};
struct param_ushort {};
struct param_bool {};
struct param_charp {};

template <class Tag, class T>
constexpr ParamSet ParamSetter() {
  if constexpr (std::is_same_v<Tag, param_int>) {
    static_assert(std::is_same_v<T, int>, "module_param int needs an int");
    return ParamSetInt;
  } else if constexpr (std::is_same_v<Tag, param_uint>) {
    static_assert(std::is_same_v<T, unsigned int>, "module_param uint needs an unsigned int");
    return ParamSetUint;
  } else if constexpr (std::is_same_v<Tag, param_long>) {
    static_assert(std::is_same_v<T, long>, "module_param long needs a long");
    return ParamSetLong;
  } else if constexpr (std::is_same_v<Tag, param_ulong>) {
    static_assert(std::is_same_v<T, unsigned long>, "module_param ulong needs an unsigned long");
    return ParamSetUlong;
  } else if constexpr (std::is_same_v<Tag, param_short>) {
    static_assert(std::is_same_v<T, short>, "module_param short needs a short");
    return ParamSetShort;
  } else if constexpr (std::is_same_v<Tag, param_ushort>) {
    static_assert(std::is_same_v<T, unsigned short>, "module_param ushort needs an unsigned short");
    return ParamSetUshort;
  } else if constexpr (std::is_same_v<Tag, param_bool>) {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int>, "module_param bool needs a bool or an int");
    if constexpr (std::is_same_v<T, bool>) {
      return ParamSetBool;
    } else {
      return ParamSetBoolInt;
    }
  } else {
    static_assert(std::is_same_v<Tag, param_charp>, "unknown module_param type");
    static_assert(std::is_same_v<T, char*>, "module_param charp needs a char*");
    return ParamSetCharp;
  }
}

}  // namespace plat::kernel::detail

#define module_init(fn) static ::plat::kernel::detail::ModuleInitRegistrar plat_module_init_registrar_{fn}
#define module_exit(fn) static ::plat::kernel::detail::ModuleExitRegistrar plat_module_exit_registrar_{fn}

// insmod's "name=value" (a bare name sets a bool). Each load starts from
// the variable's initial value. perm is accepted and ignored.
#define module_param(name, type, perm)                                                         \
  static ::plat::kernel::detail::ModuleParamRegistrar plat_module_param_registrar_##name(      \
      #name, &(name), sizeof(name),                                                            \
      ::plat::kernel::detail::ParamSetter<::plat::kernel::detail::param_##type, decltype(name)>())

// Module information: checked to be strings, otherwise unused.
#define MODULE_LICENSE(x) static_assert(sizeof(x) > 0, "module license")
#define MODULE_AUTHOR(x) static_assert(sizeof(x) > 0, "module author")
#define MODULE_DESCRIPTION(x) static_assert(sizeof(x) > 0, "module description")
#define MODULE_VERSION(x) static_assert(sizeof(x) > 0, "module version")
#define MODULE_ALIAS(x) static_assert(sizeof(x) > 0, "module alias")
#define MODULE_PARM_DESC(var, desc) static_assert(sizeof(desc) > 0, "parameter description")

// Every extern function of a module is visible to the modules loaded after
// it: exporting only checks that the symbol exists.
#define EXPORT_SYMBOL(sym) static_assert(sizeof(&(sym)) > 0, "exported symbol")
#define EXPORT_SYMBOL_GPL(sym) EXPORT_SYMBOL(sym)
