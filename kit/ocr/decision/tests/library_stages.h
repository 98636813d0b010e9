// A test fixture that decides with a real shape library: the stage table's library and alphabet
// entries are installed for the test and the saved table is put back after it.
#pragma once

#include "al_library.h"
#include "nn_chrset.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

namespace dectest
{

class LibraryStagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = vek_stages();
        VekStages t = saved_;
        t.alproaltn = alproaltn;
        t.alproalt = alproalt;
        t.alproalt_get_witalic = alproalt_get_witalic;
        t.alproalt_get_confirmed = alproalt_get_confirmed;
        t.alproalt_get_confirmed_digit = alproalt_get_confirmed_digit;
        t.alproalt_set_confirmed = alproalt_set_confirmed;
        t.alproalt_set_confirmed_digit = alproalt_set_confirmed_digit;
        t.alproalt_get_occurences = alproalt_get_occurences;
        t.alproalt_set_occurences = alproalt_set_occurences;
        t.alproalt_get_cnt_match = alproalt_get_cnt_match;
        t.alproalt_set_cnt_match = alproalt_set_cnt_match;
        t.alproalt_get_cnt_match_lexicon = alproalt_get_cnt_match_lexicon;
        t.alproalt_set_cnt_match_lexicon = alproalt_set_cnt_match_lexicon;
        t.alproalt_get_cnt_match_lexicon_alpha = alproalt_get_cnt_match_lexicon_alpha;
        t.alproalt_set_cnt_match_lexicon_alpha = alproalt_set_cnt_match_lexicon_alpha;
        t.alproalt_get_cnt_match_digit = alproalt_get_cnt_match_digit;
        t.alproalt_set_cnt_match_digit = alproalt_set_cnt_match_digit;
        t.vek_al_key_pro_first = vek_al_key_pro_first;
        t.vek_al_key_pro_next = vek_al_key_pro_next;
        t.nn_alphabet_include = nn_alphabet_include;
        vek_stages_install(t);
    }
    void TearDown() override { vek_stages_install(saved_); }

private:
    VekStages saved_;
};

} // namespace dectest
