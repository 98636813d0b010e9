// Running text of the end-to-end pages, one passage a language, written for these pages.
#pragma once

namespace ocrpages {

constexpr const char* ENGLISH_TEXT =
    "The harbour was quiet when the first boats came back from the north. Fishermen carried their "
    "nets up the stone steps, and the market opened at seven o'clock. A teacher from the village "
    "school walked along the quay with twenty-four children, who counted the gulls and asked why "
    "the water was green near the rocks and blue further out. Nobody knew the answer, so the "
    "teacher wrote the question on a card and promised to find a book about tides, light and "
    "salt. In the afternoon the wind turned west, clouds gathered over the hills, and the old "
    "ferry left half an hour late with 112 passengers, three bicycles and a piano for the church. "
    "Prices rose by 5% that year; bread cost $2.40 and a kilo of apples (red or yellow) cost "
    "$3.15. The museum keeps a diary of that summer: every page notes the weather, the catch, the "
    "visitors and the names of the ships that passed the lighthouse before midnight.";

constexpr const char* FRENCH_TEXT =
    "Le marché de la place centrale ouvre très tôt, avant que le soleil ne touche les toits. Les "
    "maraîchers déchargent leurs caisses de légumes, les fromagers coupent des tranches de comté "
    "et la boulangère vend ses premières baguettes à des clients pressés. Un élève de la classe "
    "de quatrième écrit dans son cahier que l'été dernier fut le plus chaud depuis 1947 : la "
    "rivière était presque sèche, les forêts brûlaient près de la côte et l'on fermait les "
    "écoles à midi. Sa grand-mère se souvient pourtant d'hivers où la neige bloquait les routes "
    "pendant des semaines, où l'on chauffait la cuisine avec du bois coupé en automne. Le "
    "professeur a corrigé le texte, ajouté trois remarques et noté 16 sur 20. À la sortie, les "
    "enfants ont acheté des pêches, des cerises et une brioche qu'ils ont partagée sur le pont, "
    "en regardant passer les péniches chargées de blé.";

constexpr const char* GERMAN_TEXT =
    "Am frühen Morgen fährt der Zug über die große Brücke, und die Pendler lesen Zeitung oder "
    "schauen müde aus dem Fenster. Im Speisewagen gibt es Kaffee, Brötchen und Käse; die "
    "Schaffnerin prüft die Fahrkarten und erklärt einem älteren Herrn, dass der Anschluss in "
    "Würzburg heute fünf Minuten später abfährt. Draußen ziehen Weinberge, Dörfer mit spitzen "
    "Kirchtürmen und kleine Gärten vorbei. Ein Schüler übt für die Prüfung in Mathematik und "
    "rechnet leise: dreiundzwanzig mal vier ergibt zweiundneunzig. Seine Schwester schreibt "
    "einen Brief an ihre Großmutter, die seit 1968 in einem Haus am See wohnt und jeden Sommer "
    "Äpfel, Birnen und Pflaumen erntet. Um halb neun erreicht der Zug den Bahnhof; die Türen "
    "öffnen sich, und die Reisenden gehen schnell über den Bahnsteig zur Straßenbahn.";

constexpr const char* GREEK_TEXT =
    "Το πρωί η πόλη ξυπνά αργά. Οι φούρνοι ανοίγουν πρώτοι και η μυρωδιά του ψωμιού γεμίζει τους "
    "στενούς δρόμους. Στην πλατεία ένας γέρος δίνει ψίχουλα στα περιστέρια, ενώ δύο παιδιά τρέχουν "
    "προς το σχολείο με τις τσάντες στην πλάτη. Η δασκάλα γράφει στον πίνακα την ημερομηνία και ζητά "
    "από τους μαθητές να διαβάσουν δυνατά ένα κείμενο για τη θάλασσα. Το μεσημέρι ο ήλιος καίει και "
    "τα μαγαζιά κλείνουν για λίγες ώρες. Το απόγευμα ο καιρός αλλάζει, φυσά βοριάς και τα πλοία μένουν "
    "στο λιμάνι. Στο καφενείο οι ψαράδες συζητούν για τις τιμές: ένα κιλό σαρδέλες κοστίζει 6 ευρώ, "
    "ενώ πέρυσι κόστιζε μόνο 4. Ο Νίκος, ο γιος του ψαρά, ονειρεύεται να σπουδάσει στην Αθήνα. Το "
    "βράδυ η γειτονιά ησυχάζει, τα φώτα σβήνουν ένα ένα και μόνο ο φάρος φωτίζει τα βράχια μέχρι τα "
    "μεσάνυχτα.";

constexpr const char* RUSSIAN_TEXT =
    "Утром в маленьком городе было тихо. Первый автобус уходил в шесть часов, и на остановке уже "
    "стояли рабочие с завода. Продавщица открыла киоск, разложила газеты и поставила чайник. Мальчик "
    "из соседнего дома нёс в школу большой портфель и считал шаги до угла: их оказалось ровно сто "
    "двадцать. Днём пошёл снег, дороги стали белыми, а дворник взял широкую лопату и начал чистить "
    "двор. На двери библиотеки висело объявление о новой выставке, и читатели искали книги о "
    "путешествиях, о морях и далёких странах. Вечером в окнах зажглись огни, бабушка испекла пирог с "
    "яблоками, а дедушка рассказывал внукам, как в 1975 году река замёрзла ещё в октябре. Этот рассказ "
    "они слышали много раз. Ночью мороз усилился до двадцати градусов, и звёзды над крышами казались "
    "особенно яркими.";

} // namespace ocrpages
