import QtQuick
import QtTest
import Mccs
import Velmar.Common.Gdpr
import PrismlaneTest

// The consent context: versions, stored answers, hooks and the documents' language.
Item {
    id: root

    // The application's context, with the locale and the built-in versions replaceable.
    component CoreContext: QtObject {
        property string locale: Qt.locale().name
        property var versions: ({})
        function uiLanguages(name) { return Context.uiLanguages(locale) }
        function urlFileContent(url) {
            const s = String(url)
            return versions[s] !== undefined ? versions[s] : Context.urlFileContent(url)
        }
        function urlSelect(url, selectors) { return Context.urlSelect(url, selectors) }
        function setting(key, def) { return Context.setting(key, def) }
        function setSetting(key, value) { Context.setSetting(key, value) }
    }

    Component {
        id: coreContext
        CoreContext {}
    }

    Component {
        id: gdprContext
        VmGdprContext {
            checkEulaOnInited: false
            checkGdprOnInited: false
        }
    }

    TestCase {
        name: "GdprContext"

        function init() {
            TestSupport.clearSettings()
        }

        function make(props, core) {
            const c = core || createTemporaryObject(coreContext, root)
            const p = Object.assign({coreContext: c}, props || {})
            return createTemporaryObject(gdprContext, root, p)
        }

        function test_builtInVersions() {
            const g = make()
            compare(g.eulaVersion, 1)
            compare(g.gdprVersion, 1)
            verify(g.eulaContents.indexOf("PLACEHOLDER") >= 0 || g.eulaContents.length > 500)
            verify(g.gdprContents.length > 500)
        }

        function test_checksOnCompletion_data() {
            return [
                {tag: "both", eula: true, gdpr: true},
                {tag: "none", eula: false, gdpr: false},
                {tag: "licence only", eula: true, gdpr: false},
            ]
        }

        function test_checksOnCompletion(data) {
            let eulaCalls = []
            let gdprCalls = []
            make({
                checkEulaOnInited: data.eula,
                checkGdprOnInited: data.gdpr,
                checkEulaAction: (agreed) => eulaCalls.push(agreed),
                checkGdprAction: (agreed) => gdprCalls.push(agreed),
            })
            compare(eulaCalls, data.eula ? [false] : [])
            compare(gdprCalls, data.gdpr ? [false] : [])
        }

        function test_licenceVersions_data() {
            return [
                {tag: "never agreed", stored: undefined, builtIn: "1\n", agreed: false},
                {tag: "agreed to this one", stored: 1, builtIn: "1\n", agreed: true},
                {tag: "newer text", stored: 1, builtIn: "2\n", agreed: false},
                {tag: "agreed to a newer one", stored: 3, builtIn: "2\n", agreed: true},
            ]
        }

        function test_licenceVersions(data) {
            if (data.stored !== undefined)
                Context.setSetting("eulaVersion", data.stored)
            const c = createTemporaryObject(coreContext, root, {versions: {"qrc:/eula/eula.version": data.builtIn}})
            let calls = []
            const g = make({checkEulaAction: (agreed) => calls.push(agreed)}, c)
            g.checkEula()
            compare(g.eulaAgreed, data.agreed)
            compare(calls, [data.agreed])
        }

        function test_agreeEula() {
            const c = createTemporaryObject(coreContext, root, {versions: {"qrc:/eula/eula.version": "2\n"}})
            let seenBefore = -1
            const g = make({doBeforeAgreeEula: () => { seenBefore = Context.setting("eulaVersion", 0) }}, c)
            g.agreeEula()
            // The hook runs before the answer is stored.
            compare(seenBefore, 0)
            compare(Context.setting("eulaVersion", 0), 2)
            verify(g.eulaAgreed)
        }

        function test_consentAnswers() {
            let order = []
            const g = make({
                doBeforeAgreeGdpr: () => order.push("agree:" + Context.setting("gdprVersion", 0)),
                doBeforeDisagreeGdpr: () => order.push("disagree:" + Context.setting("gdprVersion", 0)),
            })
            g.agreeGdpr()
            compare(Context.setting("gdprVersion", 0), 1)
            verify(g.gdprAgreed)
            g.checkGdpr()
            verify(g.gdprAgreed)
            // Disagreeing stores 0 even after an earlier agreement.
            g.disagreeGdpr()
            compare(Context.setting("gdprVersion", -1), 0)
            verify(!g.gdprAgreed)
            g.checkGdpr()
            verify(!g.gdprAgreed)
            compare(order, ["agree:0", "disagree:1"])
        }

        function test_language_data() {
            return [
                {tag: "pt_BR", locale: "pt_BR", folder: "+pt/"},
                {tag: "zh_HK", locale: "zh_HK", folder: "+zh_TW/"},
                {tag: "zh_TW", locale: "zh_TW", folder: "+zh_TW/"},
                {tag: "zh_CN", locale: "zh_CN", folder: "+zh/"},
                {tag: "de_DE", locale: "de_DE", folder: "+de/"},
                {tag: "ar_EG", locale: "ar_EG", folder: "+ar/"},
                {tag: "en_US", locale: "en_US", folder: "+en/"},
                {tag: "no folder", locale: "fi_FI", folder: ""},
            ]
        }

        function test_language(data) {
            const c = createTemporaryObject(coreContext, root, {locale: data.locale})
            const g = make({}, c)
            compare(String(g.eulaUrl), "qrc:/eula/" + data.folder + "eula.html")
            compare(String(g.gdprUrl), "qrc:/gdpr/" + data.folder + "gdpr.html")
            compare(g.eulaContents, Context.urlFileContent(g.eulaUrl))
            verify(g.eulaContents.length > 0)
        }

        function test_defaultIsEnglish() {
            compare(Context.urlFileContent("qrc:/eula/eula.html"), Context.urlFileContent("qrc:/eula/+en/eula.html"))
            compare(Context.urlFileContent("qrc:/gdpr/gdpr.html"), Context.urlFileContent("qrc:/gdpr/+en/gdpr.html"))
        }

        function test_systemLocale() {
            // Without a replaced locale the documents follow the system's.
            const g = createTemporaryObject(gdprContext, root, {coreContext: Context})
            compare(g.uiLanguages, Context.uiLanguages(Qt.locale().name))
        }
    }
}
