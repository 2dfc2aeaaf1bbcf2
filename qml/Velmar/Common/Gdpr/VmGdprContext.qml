import QtQuick

// The licence agreement and the data-collection consent: their built-in versions and documents
// (in the language of the system locale) and the stored answers. An answer is stored as the
// version agreed to, so a newer built-in text asks again. The hooks are filled in by the
// application.
QtObject {
    id: gdpr

    // Offers uiLanguages, urlFileContent, urlSelect (with custom selectors), setting and
    // setSetting: the application's context.
    required property var coreContext

    property bool checkEulaOnInited: true
    property bool checkGdprOnInited: true

    readonly property var uiLanguages: gdpr.coreContext.uiLanguages(Qt.locale().name)

    readonly property int eulaVersion: gdpr.versionOf("qrc:/eula/eula.version")
    property bool eulaAgreed: false
    readonly property url eulaUrl: gdpr.coreContext.urlSelect("qrc:/eula/eula.html", gdpr.uiLanguages)
    readonly property string eulaContents: gdpr.coreContext.urlFileContent(gdpr.eulaUrl)

    readonly property int gdprVersion: gdpr.versionOf("qrc:/gdpr/gdpr.version")
    property bool gdprAgreed: false
    readonly property url gdprUrl: gdpr.coreContext.urlSelect("qrc:/gdpr/gdpr.html", gdpr.uiLanguages)
    readonly property string gdprContents: gdpr.coreContext.urlFileContent(gdpr.gdprUrl)

    property var doBeforeAgreeEula: () => {}
    property var doBeforeAgreeGdpr: () => {}
    property var doBeforeDisagreeGdpr: () => {}
    // Called by the checks with the agreed state.
    property var checkEulaAction: (agreed) => {}
    property var checkGdprAction: (agreed) => {}

    function versionOf(url: string): int {
        return parseInt(gdpr.coreContext.urlFileContent(url), 10) || 0
    }

    function call(hook: var, argument: var) {
        if (typeof hook === "function")
            hook(argument)
    }

    function checkEula() {
        gdpr.eulaAgreed = gdpr.coreContext.setting("eulaVersion", 0) >= gdpr.eulaVersion
        gdpr.call(gdpr.checkEulaAction, gdpr.eulaAgreed)
    }

    function checkGdpr() {
        gdpr.gdprAgreed = gdpr.coreContext.setting("gdprVersion", 0) >= gdpr.gdprVersion
        gdpr.call(gdpr.checkGdprAction, gdpr.gdprAgreed)
    }

    function agreeEula() {
        gdpr.call(gdpr.doBeforeAgreeEula)
        gdpr.coreContext.setSetting("eulaVersion", gdpr.eulaVersion)
        gdpr.eulaAgreed = true
    }

    function agreeGdpr() {
        gdpr.call(gdpr.doBeforeAgreeGdpr)
        gdpr.coreContext.setSetting("gdprVersion", gdpr.gdprVersion)
        gdpr.gdprAgreed = true
    }

    function disagreeGdpr() {
        gdpr.call(gdpr.doBeforeDisagreeGdpr)
        gdpr.coreContext.setSetting("gdprVersion", 0)
        gdpr.gdprAgreed = false
    }

    Component.onCompleted: {
        if (gdpr.checkEulaOnInited)
            gdpr.checkEula()
        if (gdpr.checkGdprOnInited)
            gdpr.checkGdpr()
    }
}
