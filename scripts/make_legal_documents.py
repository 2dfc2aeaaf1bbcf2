#!/usr/bin/env python3
"""Writes the built-in legal documents: the licence agreement (qml/eula) and the data-collection
consent (qml/gdpr), a default one and one per interface language, with their ".version" files.

The documents are PLACEHOLDERS, marked as such in every language: the real wording comes with
a release. They have the shape of a word processor's HTML export (a style sheet in the head,
headings, paragraphs, a list and a link) and are long enough that reading them needs scrolling.

Run from anywhere: python3 scripts/make_legal_documents.py [qml folder, default qml].
The output is the same on every run.
"""
import html
import os
import sys

VERSION = 1
SECTIONS = 8
LINK = "https://www.example.invalid/legal"

# language: (licence title, consent title, placeholder notice, section heading, paragraph,
#            list point, link text)
TEXTS = {
    "en": ("End-User License Agreement (placeholder)",
           "Consent to Data Collection and Transfer (placeholder)",
           "PLACEHOLDER: this is not a real legal text. It only stands in for the document that "
           "a release of Prismlane will carry.",
           "Section %d",
           "Placeholder paragraph. The final wording of this section will be supplied before "
           "release.",
           "Placeholder point %d",
           "More information (example address)"),
    "de": ("Endbenutzer-Lizenzvertrag (Platzhalter)",
           "Einwilligung in die Datenerhebung und -übermittlung (Platzhalter)",
           "PLATZHALTER: Dies ist kein echter Rechtstext. Er steht nur für das Dokument, das "
           "eine Veröffentlichung von Prismlane enthalten wird.",
           "Abschnitt %d",
           "Platzhalterabsatz. Der endgültige Wortlaut dieses Abschnitts wird vor der "
           "Veröffentlichung geliefert.",
           "Platzhalterpunkt %d",
           "Weitere Informationen (Beispieladresse)"),
    "fr": ("Contrat de licence utilisateur final (texte provisoire)",
           "Consentement à la collecte et au transfert de données (texte provisoire)",
           "TEXTE PROVISOIRE : ceci n'est pas un vrai texte juridique. Il remplace seulement le "
           "document qu'une version publiée de Prismlane contiendra.",
           "Section %d",
           "Paragraphe provisoire. La formulation définitive de cette section sera fournie "
           "avant la publication.",
           "Point provisoire %d",
           "Plus d'informations (adresse d'exemple)"),
    "es": ("Contrato de licencia de usuario final (texto provisional)",
           "Consentimiento para la recopilación y transferencia de datos (texto provisional)",
           "TEXTO PROVISIONAL: este no es un texto legal real. Solo sustituye al documento que "
           "incluirá una versión publicada de Prismlane.",
           "Sección %d",
           "Párrafo provisional. La redacción definitiva de esta sección se proporcionará antes "
           "del lanzamiento.",
           "Punto provisional %d",
           "Más información (dirección de ejemplo)"),
    "it": ("Contratto di licenza con l'utente finale (testo segnaposto)",
           "Consenso alla raccolta e al trasferimento dei dati (testo segnaposto)",
           "TESTO SEGNAPOSTO: questo non è un vero testo legale. Sostituisce soltanto il "
           "documento che una versione pubblicata di Prismlane conterrà.",
           "Sezione %d",
           "Paragrafo segnaposto. La formulazione definitiva di questa sezione sarà fornita "
           "prima del rilascio.",
           "Punto segnaposto %d",
           "Maggiori informazioni (indirizzo di esempio)"),
    "pt": ("Contrato de licença de usuário final (texto provisório)",
           "Consentimento para coleta e transferência de dados (texto provisório)",
           "TEXTO PROVISÓRIO: este não é um texto jurídico real. Ele apenas substitui o "
           "documento que uma versão publicada do Prismlane trará.",
           "Seção %d",
           "Parágrafo provisório. A redação final desta seção será fornecida antes do "
           "lançamento.",
           "Ponto provisório %d",
           "Mais informações (endereço de exemplo)"),
    "nl": ("Licentieovereenkomst voor eindgebruikers (tijdelijke tekst)",
           "Toestemming voor het verzamelen en doorgeven van gegevens (tijdelijke tekst)",
           "TIJDELIJKE TEKST: dit is geen echte juridische tekst. Hij staat alleen in voor het "
           "document dat een uitgave van Prismlane zal bevatten.",
           "Artikel %d",
           "Tijdelijke alinea. De definitieve tekst van dit artikel wordt vóór de uitgave "
           "aangeleverd.",
           "Tijdelijk punt %d",
           "Meer informatie (voorbeeldadres)"),
    "pl": ("Umowa licencyjna użytkownika końcowego (tekst zastępczy)",
           "Zgoda na gromadzenie i przekazywanie danych (tekst zastępczy)",
           "TEKST ZASTĘPCZY: to nie jest prawdziwy tekst prawny. Zastępuje jedynie dokument, "
           "który będzie zawierać wydana wersja programu Prismlane.",
           "Sekcja %d",
           "Akapit zastępczy. Ostateczne brzmienie tej sekcji zostanie dostarczone przed "
           "wydaniem.",
           "Punkt zastępczy %d",
           "Więcej informacji (przykładowy adres)"),
    "sv": ("Licensavtal för slutanvändare (platshållare)",
           "Samtycke till insamling och överföring av data (platshållare)",
           "PLATSHÅLLARE: detta är ingen riktig juridisk text. Den står bara i stället för det "
           "dokument som en utgåva av Prismlane kommer att innehålla.",
           "Avsnitt %d",
           "Platshållarstycke. Den slutliga lydelsen av detta avsnitt levereras före "
           "utgivningen.",
           "Platshållarpunkt %d",
           "Mer information (exempeladress)"),
    "ru": ("Лицензионное соглашение с конечным пользователем (заглушка)",
           "Согласие на сбор и передачу данных (заглушка)",
           "ЗАГЛУШКА: это не настоящий юридический текст. Он лишь заменяет документ, который "
           "будет входить в выпуск Prismlane.",
           "Раздел %d",
           "Абзац-заглушка. Окончательная формулировка этого раздела будет предоставлена до "
           "выпуска.",
           "Пункт-заглушка %d",
           "Подробнее (пример адреса)"),
    "ja": ("エンドユーザー使用許諾契約（仮テキスト）",
           "データの収集および転送への同意（仮テキスト）",
           "仮テキスト：これは実際の法的文書ではありません。Prismlane のリリース版に含まれる文書の"
           "代わりに置かれているだけです。",
           "第 %d 条",
           "仮の段落です。この条項の最終的な文言はリリース前に提供されます。",
           "仮の項目 %d",
           "詳細情報（例示用アドレス）"),
    "ko": ("최종 사용자 사용권 계약(임시 텍스트)",
           "데이터 수집 및 전송 동의(임시 텍스트)",
           "임시 텍스트: 이것은 실제 법률 문서가 아닙니다. Prismlane 출시 버전에 포함될 문서를 "
           "대신할 뿐입니다.",
           "제%d조",
           "임시 단락입니다. 이 조항의 최종 문구는 출시 전에 제공됩니다.",
           "임시 항목 %d",
           "자세한 정보(예시 주소)"),
    "zh": ("最终用户许可协议（占位文本）",
           "数据收集和传输同意书（占位文本）",
           "占位文本：这不是真正的法律文本，仅用于代替 Prismlane 正式版本将附带的文件。",
           "第 %d 节",
           "占位段落。本节的最终措辞将在发布前提供。",
           "占位要点 %d",
           "更多信息（示例地址）"),
    "zh_TW": ("最終使用者授權合約（預留文字）",
              "資料蒐集與傳輸同意書（預留文字）",
              "預留文字：這不是真正的法律文件，僅用於代替 Prismlane 正式版本將附帶的文件。",
              "第 %d 節",
              "預留段落。本節的最終措辭將於發布前提供。",
              "預留要點 %d",
              "更多資訊（範例網址）"),
    "ar": ("اتفاقية ترخيص المستخدم النهائي (نص مؤقت)",
           "الموافقة على جمع البيانات ونقلها (نص مؤقت)",
           "نص مؤقت: هذا ليس نصًا قانونيًا حقيقيًا. إنه يحل فقط محل المستند الذي سيتضمنه إصدار "
           "Prismlane.",
           "القسم %d",
           "فقرة مؤقتة. ستُقدَّم الصياغة النهائية لهذا القسم قبل الإصدار.",
           "بند مؤقت %d",
           "مزيد من المعلومات (عنوان مثال)"),
}

STYLE = """<style type="text/css">
p, li { margin-top: 0px; margin-bottom: 6px; }
p.title { font-size: 14px; font-weight: 600; margin-bottom: 8px; }
p.heading { font-size: 12px; font-weight: 600; margin-top: 10px; margin-bottom: 4px; }
p.notice { font-weight: 600; }
a { color: #ff5c8a; }
</style>"""


def document(language, kind):
    eula_title, gdpr_title, notice, section, paragraph, point, link = TEXTS[language]
    title = eula_title if kind == "eula" else gdpr_title
    rtl = language == "ar"
    direction = ' dir="rtl"' if rtl else ""
    lang = language.replace("_", "-")
    e = html.escape
    # Headings as styled paragraphs: rich-text viewers size h1 to h6 their own way.
    body = ['<p class="title"%s>%s</p>' % (direction, e(title)),
            '<p class="notice"%s>%s</p>' % (direction, e(notice))]
    for n in range(1, SECTIONS + 1):
        body.append('<p class="heading"%s>%s</p>' % (direction, e(section % n)))
        body.append('<p%s>%s</p>' % (direction, e(paragraph)))
        if n == 3:
            body.append('<ul%s>' % direction)
            body.extend('<li>%s</li>' % e(point % i) for i in range(1, 4))
            body.append('</ul>')
    body.append('<p%s><a href="%s">%s</a></p>' % (direction, LINK, e(link)))
    return ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01//EN" '
            '"http://www.w3.org/TR/html4/strict.dtd">\n'
            '<html lang="%s"%s>\n<head>\n<meta http-equiv="Content-Type" '
            'content="text/html; charset=utf-8">\n<title>%s</title>\n%s\n</head>\n'
            '<body>\n%s\n</body>\n</html>\n'
            % (lang, direction, e(title), STYLE, "\n".join(body)))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "qml")
    for kind in ("eula", "gdpr"):
        folder = os.path.join(root, kind)
        write(os.path.join(folder, kind + ".version"), "%d\n" % VERSION)
        # The default document is the English one.
        write(os.path.join(folder, kind + ".html"), document("en", kind))
        for language in sorted(TEXTS):
            write(os.path.join(folder, "+" + language, kind + ".html"), document(language, kind))


if __name__ == "__main__":
    main()
