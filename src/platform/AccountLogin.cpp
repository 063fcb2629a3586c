/*
 * Runs one PAM transaction from start to end without a dialogue: PAM calls back into the
 * conversation function, which answers its prompts from the two strings that the calling function
 * holds.
 */
#include "platform/AccountLogin.h"

#include "platform/SystemCodes.h"

#include <cstdlib>
#include <cstring>
#include <security/pam_appl.h>

namespace platform {

namespace {

struct Credentials {
    QByteArray user, password;
};

// Answers PAM's prompts: the password for hidden prompts, the user name for
// visible ones; messages are ignored.
int conversation(int count, const pam_message **messages, pam_response **responses, void *data)
{
    const auto *cred = static_cast<const Credentials *>(data);
    // calloc leaves resp null, the reply for a message that needs no answer. The array and the
    // strdup copies come from malloc because PAM frees them.
    auto *replies = static_cast<pam_response *>(std::calloc(count, sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const QByteArray *answer = nullptr;
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF)
            answer = &cred->password;
        else if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
            answer = &cred->user;
        if (answer)
            replies[i].resp = strdup(answer->constData());
    }
    *responses = replies;
    return PAM_SUCCESS;
}

} // namespace

int CheckAccountPassword(const QString &service, const QString &user, const QString &password)
{
    Credentials cred{user.toLocal8Bit(), password.toLocal8Bit()};
    // PAM calls back with this pointer, so cred has to stay alive until pam_end.
    const pam_conv conv{conversation, &cred};
    pam_handle_t *pam = nullptr;
    if (pam_start(service.toLocal8Bit().constData(), cred.user.constData(), &conv, &pam) != PAM_SUCCESS)
        return kErrorLogonFailure;
    int rc = pam_authenticate(pam, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // A right password is not enough: an expired account, for example, is turned down here.
    if (rc == PAM_SUCCESS)
        rc = pam_acct_mgmt(pam, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    pam_end(pam, rc);
    cred.password.fill('\0');
    return rc == PAM_SUCCESS ? 0 : kErrorLogonFailure;
}

} // namespace platform
