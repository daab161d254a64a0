/*
 * Runs one update check. It asks WebApiModel for the newest version, its download address and
 * description, and lets UpdateModel judge whether that version is needed. It then posts the answer
 * to the views with the request's two check flags copied unchanged. A file-wide atomic flag lets
 * only one check run at a time.
 */
#include "Controllers/CheckNeedUpdateController.h"

#include "Models/UpdateModel.h"
#include "Models/WebApiModel.h"
#include "framework/GitlUpdateUIEvt.h"

#include <atomic>

namespace {

// Guards against the nested event loop of the cloud query, in which another
// check can arrive; all checks run in the GUI thread.
std::atomic<bool> s_checkRunning{false};

} // namespace

CheckNeedUpdateController::CheckNeedUpdateController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool CheckNeedUpdateController::execute(GitlEventParams& request, GitlEventParams&)
{
    // exchange returns the old value. If a check already holds the flag, this one is refused with
    // false and posts nothing.
    if (s_checkRunning.exchange(true))
        return false;

    GitlUpdateUIEvt answer;
    answer.setParameter("view_check_update_return", QString());

    QString downUrl, version, upgDescs;
    const int r = WebApiModel::getInstance()->GetUpdateInfo(downUrl, version, upgDescs);
    // A nonzero result from the cloud skips needUpdate entirely and answers "no update".
    if (r == 0 && UpdateModel::getInstance()->needUpdate(version.toStdString(), downUrl.toStdString())) {
        answer.setParameter("param_need_update", true);
        answer.setParameter("param_newest_version", version);
        answer.setParameter("param_update_desc", upgDescs);
    } else {
        answer.setParameter("param_need_update", false);
    }
    answer.setParameter("param_is_auto_check_upate_app",
                        request.getParameter("param_is_auto_check_upate_app").toBool());
    answer.setParameter("param_is_only_check_upate_app_fortip",
                        request.getParameter("param_is_only_check_upate_app_fortip").toBool());

    // The flag is cleared before dispatch, so a check started while the answer is being handled is
    // not refused.
    s_checkRunning = false;
    answer.dispatch();
    return true;
}
