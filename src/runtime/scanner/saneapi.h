#pragma once

#include <sane/sane.h>

#include <QString>

namespace qf::rt {

// The SANE library, loaded at run time so that the program starts and runs
// on machines without it. Only the types come from sane/sane.h; every call
// goes through the entry points found in the loaded library.
class SaneApi {
public:
    // Loads `fileName` (a name dlopen() searches for). Check isLoaded().
    explicit SaneApi(const QString& fileName);
    // Ends SANE when init() succeeded, then unloads the library.
    ~SaneApi();
    SaneApi(const SaneApi&) = delete;
    SaneApi& operator=(const SaneApi&) = delete;

    bool isLoaded() const { return library_ != nullptr; }
    // Why loading failed; empty when it succeeded.
    const QString& loadError() const { return loadError_; }

    // sane_init(); true once it succeeded (later calls do nothing).
    bool init();
    bool isInitialised() const { return initialised_; }
    // sane_exit() when initialised.
    void exit();

    // A status as text, as the library words it.
    QString statusText(SANE_Status status) const;

    SANE_Status (*get_devices)(const SANE_Device*** list, SANE_Bool localOnly) = nullptr;
    SANE_Status (*open)(SANE_String_Const name, SANE_Handle* handle) = nullptr;
    void (*close)(SANE_Handle handle) = nullptr;
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle handle,
                                                           SANE_Int option) = nullptr;
    SANE_Status (*control_option)(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                  void* value, SANE_Int* info) = nullptr;
    SANE_Status (*get_parameters)(SANE_Handle handle, SANE_Parameters* params) = nullptr;
    SANE_Status (*start)(SANE_Handle handle) = nullptr;
    SANE_Status (*read)(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength,
                        SANE_Int* length) = nullptr;
    void (*cancel)(SANE_Handle handle) = nullptr;

private:
    void* library_ = nullptr;
    bool initialised_ = false;
    QString loadError_;
    SANE_Status (*init_)(SANE_Int* version, SANE_Auth_Callback authorize) = nullptr;
    void (*exit_)() = nullptr;
    SANE_String_Const (*strstatus_)(SANE_Status status) = nullptr;
};

}  // namespace qf::rt
