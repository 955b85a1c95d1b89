#!/usr/bin/perl
# Walks an NTX index of a table as Perl's XBase::Index reads it, leaving out
# deleted records: one "recno<TAB>key" line per entry, then one line per seek
# (the first entry not below the string that is not deleted, or "EOF").
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($dbf, $ntx, @seeks) = @ARGV;
my $table = XBase->new(name => $dbf) or die XBase->errstr;
my $index = XBase::Index->new($ntx, type => 'C') or die XBase::Index->errstr;
sub deleted { my ($deleted) = $table->get_record($_[0] - 1); return $deleted; }

$index->prepare_select;
while (my ($key, $recno) = $index->fetch) {
    print "$recno\t$key\n" unless deleted($recno);
}
for my $seek (@seeks) {
    $index->prepare_select_eq($seek);
    my ($key, $recno) = $index->fetch;
    while (defined $recno && deleted($recno)) { ($key, $recno) = $index->fetch; }
    print defined $recno ? "$recno\t$key\n" : "EOF\n";
}
