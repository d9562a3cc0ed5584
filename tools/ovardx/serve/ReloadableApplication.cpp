#include "tools/ovardx/serve/ReloadableApplication.h"

namespace ovardx::serve {

namespace {

// What a request keeps from its admission: the generation that admitted it
// and what that generation's endpoints learnt.
struct Admitted {
    std::shared_ptr<Generation> generation;
    std::shared_ptr<void> context;
};

}  // namespace

HttpApplication::Admission ReloadableApplication::Admit(const HttpRequest& head, HttpResponse& answer) {
    std::shared_ptr<Generation> generation = current_.load();
    Admission admission = generation->endpoints.Admit(head, answer);
    admission.context = std::make_shared<Admitted>(Admitted{std::move(generation), std::move(admission.context)});
    return admission;
}

void ReloadableApplication::Serve(const HttpRequest& request, const std::shared_ptr<void>& context,
                                  HttpResponse& answer) {
    const auto* admitted = static_cast<const Admitted*>(context.get());
    admitted->generation->endpoints.Serve(request, admitted->context, answer);
}

void ReloadableApplication::Refusal(HttpResponse& answer, int status, std::string_view message) {
    current_.load()->endpoints.Refusal(answer, status, message);
}

void ReloadableApplication::Finish(const HttpRequest& request, HttpResponse& answer) const {
    current_.load()->endpoints.Finish(request, answer);
}

// A request refused before its head was whole was never admitted: the
// current generation logs it.
void ReloadableApplication::Answered(const HttpRequest& request, const std::shared_ptr<void>& context,
                                     const HttpResponse& answer) {
    if (const auto* admitted = static_cast<const Admitted*>(context.get()); admitted != nullptr) {
        admitted->generation->endpoints.Answered(request, admitted->context, answer);
        return;
    }
    current_.load()->endpoints.Answered(request, nullptr, answer);
}

}  // namespace ovardx::serve
